#include "ui/About.h"
