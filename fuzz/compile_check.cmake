# The fuzz targets link only with clang, in a build folder of their own that CI does not make.
# Their sources are compiled (not linked) with every test build, so a change to what they call
# breaks that build rather than the next fuzzing session.
file(GLOB vebrin_fuzz_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/fuzz/fuzz_*.cpp)
add_library(fuzz_sources_compile OBJECT ${vebrin_fuzz_sources})
target_link_libraries(fuzz_sources_compile PRIVATE vebrin_core vebrin_warnings Qt6::DBus)
target_include_directories(fuzz_sources_compile PRIVATE ${PROJECT_SOURCE_DIR}/fuzz ${PROJECT_SOURCE_DIR}/localsvc
  ${PROJECT_SOURCE_DIR}/tests)
target_precompile_headers(fuzz_sources_compile REUSE_FROM vebrin_core)
set_target_properties(fuzz_sources_compile PROPERTIES UNITY_BUILD OFF)
