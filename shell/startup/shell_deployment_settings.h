// The deployment's settings of the engine: values an installation brings
// with it rather than the program (the two device public keys the maker's
// devices hold the private keys of).
//
// They are read from the INI file "deployment.ini" in the program's folder,
// or from the file $ORVEX_DEPLOYMENT_FILE names. Group [device]:
//   public_key_1 = <PEM text with \n escapes, or the bare Base64 body>
//   public_key_2 = ...
// A key that is missing stays unset: encrypting a device password with it
// then fails with a logged error instead of using a key of our own.
#pragma once
#include <QString>

// The settings file in force.
QString ShellDeploymentSettingsPath();
// Hands the keys of the file at path to IPCUtils::SetDevicePublicKey.
// The number of keys set (0..2); a key that is refused is logged by name,
// never by value.
int ApplyDeploymentSettingsFrom(const QString& path);
int ApplyDeploymentSettings();
