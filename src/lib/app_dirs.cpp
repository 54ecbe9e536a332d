#include "lib/app_dirs.h"
