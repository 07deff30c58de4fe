// Built with the media's include paths only: must not compile, because the
// archive structure sits above the media (see CMakeLists.txt).
#include "archive/structure/tarn_archive.h"
