// The class has no code of its own: this unit carries its meta-object
// (the translation context).
#include "shell/startup/ipc_string_constant.h"
