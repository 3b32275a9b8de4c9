// The resources of the program's start: the application style sheet
// (:/VMSStylesheet.qss), the window icon and the splash pictures under
// :/CustoviaSystem/Resources, and the address table
// (:/Resources/Address/address.json).
#pragma once

// Registers them (a static library's registration would otherwise be
// dropped by the linker). Idempotent.
void ShellInitStartResources();
