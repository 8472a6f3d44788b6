// The program's name and release, as the windows, the notices and the batch tool show them.
#pragma once

namespace quorvane {

// The title of the program's notices and of its main window.
inline constexpr char product_name[] = "Quorvane";

// "Release " and the release number the build gives (the project's version and its letter).
extern const char release_text[];

}  // namespace quorvane
