// The program's file version (its stand-in for a version resource).
#pragma once

#define SHELL_FILE_VERSION "1.0.0.0"
