// CRC-16/ARC (reflected 0xA001, initial 0, no final XOR) and CRC-32
// (IEEE 802.3: reflected 0xEDB88320, initial and final XOR 0xFFFFFFFF).
#pragma once
#include <stdint.h>

uint16_t Crc16(const void* data, int32_t length);
// Running CRC-16: Init, any number of Updates, then Value.
[[nodiscard]] int32_t Crc16Init(uint16_t* crc);
int32_t Crc16Update(uint16_t* crc, const void* data, int32_t length);
uint16_t Crc16Value(const uint16_t* crc);

uint32_t Crc32(const void* data, int32_t length);
