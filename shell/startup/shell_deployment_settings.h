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
//
// Group [update], the update cloud the software validation, the version
// check and the installer download go to:
//   url = https://host[:port]/        (the engine's device-API cloud address)
//   allowed_hosts = host1, host2:port (hosts a validation reply may move it to)
// Without a url no update is ever found.
#pragma once
#include <QString>

class IPCAPPCONTEXT;

// The settings file in force.
QString ShellDeploymentSettingsPath();
// Hands the keys of the file at path to IPCUtils::SetDevicePublicKey.
// The number of keys set (0..2); a key that is refused is logged by name,
// never by value.
int ApplyDeploymentSettingsFrom(const QString& path);
int ApplyDeploymentSettings();
// Hands the [update] group of the file at path to the context
// (SetDeviceApiCloudUrl, SetUpdateHostAllowList). The number of values set
// (0..2); a value the context refuses is logged by its name.
int ApplyDeploymentUpdateSettingsFrom(const QString& path, IPCAPPCONTEXT* context);
int ApplyDeploymentUpdateSettings(IPCAPPCONTEXT* context);
