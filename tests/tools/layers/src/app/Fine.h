#include "base/Fine.h"
#include "app/Fine.h"
#include <vector>
