// The release text, from the one release number the build defines.
#include "core/product.h"

namespace quorvane {

const char release_text[] = "Release " QUORVANE_RELEASE;

}  // namespace quorvane
