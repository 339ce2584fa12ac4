#include "Automation.h"
