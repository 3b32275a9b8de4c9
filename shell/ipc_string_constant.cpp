// The class has no code of its own: this unit carries its meta-object
// (the translation context).
#include "shell/ipc_string_constant.h"
