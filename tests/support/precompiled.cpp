// The source that the test areas' shared precompiled headers are compiled beside.
