// Numeric helpers: angle arithmetic, a tabled arctangent, bit count, ordered
// insertion, minimum and maximum of arrays, sorting with a companion array,
// k-th element selection and a tabled 16-bit function. No locks, no state.
#pragma once
#include <stdint.h>

int32_t Identity(int32_t value);

// a + b brought into [lo, hi) (lo and hi are swapped when lo > hi). A range
// of zero width gives lo; a value that is not finite comes back unchanged.
float WrapAngle(float a, float b, float lo, float hi);
// 1 when a - b, wrapped into [lo, hi), lies in the lower half of the range.
int32_t IsAngleInLowerHalf(float a, float b, float lo, float hi);
// Direction of (x, y) in whole degrees 0..359, from a table of atan(i/128).
int32_t Atan2Degrees(int16_t y, int16_t x);

int32_t PopCount32(uint32_t value);

// Inserts x before the first value greater than x (ascending, descending 0)
// or smaller than x (descending), shifting later values within capacity; the
// count grows by one up to capacity. The index, or -1 when the place is at
// or beyond capacity (nothing changed).
int32_t InsertSorted(float x, int32_t descending, int32_t* count, int32_t capacity, float* values);

// Largest / smallest of count values; the first value when count <= 1
// (0 for a null array).
float MaxFloat(int32_t count, const float* values);
float MinFloat(int32_t count, const float* values);
int32_t MaxInt(int32_t count, const int32_t* values);
int32_t MinInt(int32_t count, const int32_t* values);

// Sorts values[lo..hi] ascending (order 0) or descending (order 1), moving
// each companion (may be null) with its value. 0, or -1 for another order
// (logged "wrong order.").
int32_t QuickSortWithIndex(int32_t* values, int32_t* companions, int32_t order, int32_t lo, int32_t hi);

// Orders positions 0..k by exchange and returns values[k]; 0 when k is not
// below n or the array is null.
float SelectKthFloat(int32_t k, int32_t descending, int32_t n, float* values);
int32_t SelectKthInt(int32_t k, int32_t descending, int32_t n, int32_t* values);

// Tabled square root in 1/64 units, floor(64 * sqrt(i)): exact below 1024;
// from 1024 to 262143 read from one of 255 coarser sub-tables (one per 1024
// inputs, within 1 of the exact value); 0 from 262144 on.
uint16_t TableLookup16(uint32_t index);
