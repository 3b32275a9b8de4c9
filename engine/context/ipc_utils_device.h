// IPCUtils: device model types, onboarding codes and the encryption of
// passwords sent to devices.
//
// An onboarding code is the 23-character text a device shows as its QR
// code: "QZ1", the 16-character device id (characters 3 to 18), then the
// model digit (19), a kind letter (20), the band class and password flag
// (21) and one more character (22). Positions count from 0.
//
// Passwords travel to devices RSA-encrypted (PKCS#1 v1.5, Base64) under one
// of two device public keys; the devices hold the private keys. The keys are
// deployment settings of the process (SetDevicePublicKey), empty until set:
// an encryption with a key that is not set fails. The functions hold no
// other state and may run on any thread.
#pragma once
#include <stddef.h>
#include <stdint.h>

#define IPC_ONBOARD_CODE_LENGTH 23
#define IPC_ONBOARD_CODE_BYTES 24     // a built code and its terminator
#define IPC_ONBOARD_CODE_TEXT_MAX 256 // longest text OnboardCodeToId reads
#define IPC_ONBOARD_ID_LENGTH 16
#define IPC_ONBOARD_ID_BYTES 17
#define IPC_DEVICE_KEY_COUNT 2
#define IPC_DEVICE_CIPHER_BYTES 173   // Base64 of one 1024-bit block and NUL

namespace IPCUtils {

// ---- Device model types ----
// The type code of a device model text, compared whole after ASCII
// upper-casing: "RORIR.IPCAM", "TALQUIN.SURVEILLANCECAMERA",
// "ACCESSCONTROLDEVICE", "IPC" 0; "RORIR.NVR", "TALQUIN.NETWORKVIDEORECORDER"
// 1; "CAMERADISPLAYER" 3; "DOORBELLCAMERA" 4; anything else (null too) -1.
int32_t DeviceTypeToKind(const char* text);
// Splits a type code into the device kind (flagOut) and sub-type (typeOut)
// the device record stores: 0, 1, 2 give the code twice; 3 gives 1 and 3;
// 4 gives 0 and 4; anything else -1 and -1 (result -1, else 0). Either
// output may be null.
int32_t SplitStreamType(int32_t* flagOut, int32_t* typeOut, int32_t type);

// ---- Onboarding codes ----
// Each answers -1 for a text that is not an onboarding code (null, not
// exactly 23 characters, or not beginning with "QZ1").
int32_t CheckOnboardCode(const char* code);        // 0
int32_t OnboardCodeBrand(const char* code);        // 1
// Character 19 as a digit 0..8; -1 for any other character.
int32_t OnboardCodeModelDigit(const char* code);
// 1 when character 20 is 'A' or 'B'; else by character 19: '6' 1, '7' 4,
// '8' 3, anything else 0.
int32_t OnboardCodeDeviceKind(const char* code);
// By character 21: '0'..'4' and 'D'..'F' 0; '5'..'8' 1; '9' and 'A'..'C'
// 2; anything else -1.
int32_t OnboardCodeBandClass(const char* code);
// By character 21: '1', '2', '5', '6', '9', 'A' 0 (no password); '0' -1;
// anything else 1.
int32_t OnboardCodeNeedsPassword(const char* code);
// Writes "QZ1", the id and "000" for a 17-character id, else "0000" (a
// 16-character id gives a 23-character code) into out
// (IPC_ONBOARD_CODE_BYTES). 0; -1 (out emptied) for a null argument or an
// id longer than 17 characters, which could give no valid code.
int32_t MakeOnboardCode(char* out, const char* deviceId);
// Copies the 16 characters after the 3-character prefix and a terminator
// into out (IPC_ONBOARD_ID_BYTES). 0; -1 (out emptied) for a null argument,
// a text longer than 256 characters or one too short to hold an id.
int32_t OnboardCodeToId(char* out, const char* code);

// ---- Passwords for devices ----
// Sets device public key `which` (0 the first, 1 the second) to a PEM text
// or its bare Base64 body; null or "" clears it. 0, or -1 for another index
// or a text over 511 characters (nothing changes).
int32_t SetDevicePublicKey(int32_t which, const char* keyText);
// 1 when that key is set, else 0.
int32_t HasDevicePublicKey(int32_t which);
// Encrypts 1..117 bytes of data under the first (second) device key and
// writes the Base64 ciphertext into out (IPC_DEVICE_CIPHER_BYTES). The
// Base64 length (172), or -1 with out emptied: bad arguments, the key not
// set (logged, naming the key, never the data) or unusable.
int32_t RsaEncryptWithDeviceKey(const char* data, int32_t length, char* out);
int32_t RsaEncryptWithDeviceKey2(const char* data, int32_t length, char* out);

}  // namespace IPCUtils
