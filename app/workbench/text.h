// Names: the closest of some to a name that names nothing.
#pragma once

#include "app/common/names.h"

namespace workbench {

using ::Closest;

}  // namespace workbench
