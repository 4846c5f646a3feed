#pragma once
// The program's widget-side services, registered on an application context: pictures through the
// process's NetworkImageCache (NetworkImageCache::setInstance in a test is followed), emoji glyphs
// through EmojiGlyphCache. main calls this once for its context; GUI tests get it from their
// SessionFixture and may register their own replacements afterwards.
class AppContext;

void installUiServices(AppContext &app);
