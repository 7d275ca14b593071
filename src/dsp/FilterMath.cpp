#include "dsp/FilterMath.h"
