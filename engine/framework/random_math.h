// The engine's random generators, sine and reciprocal-square-root tables, and
// small math: minimum and maximum, powers of two, matrices and quaternions.
// Results follow the floating-point mode set at start-up (truncation toward zero).
#pragma once

#include <cstdint>

// Tables built by kwMathInit.
extern float kwSinTable[4096];               // sin(2*pi*i/4096)
extern float kwInvSqrtMantissaTable[4096];   // 1/sqrt(1 + i/4096)
extern float kwInvSqrtExponentTable[256];    // 1/sqrt(2^(e-127)); [0] infinite, [255] 0
// Constant table: 4096*sin(2*pi*i/4096) truncated; entries 4096..5119 repeat 0..1023.
extern const int16_t core_SinCosTable[5120];

// Builds the float tables and seeds both generators with fixed values.
void kwMathInit();

// Engine generator: the seed (1 until seeded).
void kwRandSeed(uint32_t seed);
// Next value in [0, 1): never 1.0. A seed of 0 stays 0.
float kwRandom();

// Seeds the 15-bit generator and the engine generator with the same value.
void core_RandomSeed(uint32_t seed);
// core_RandomSeed from the millisecond clock, never with 0.
void core_RandomSeedFromClock();
// Next 15-bit value (0..32767) modulo n; 0 for n == 0.
unsigned core_Random(unsigned n);
// Next raw value of the 15-bit generator, 0..32767.
int core_Rand15();

// The frame clock's time in milliseconds.
unsigned core_GetTimeMs();

// 12-bit angles (4096 a turn); higher bits are ignored.
float core_Sin(int angle);
float core_Cos(int angle);

// v in 16.16 fixed point: truncated toward zero, saturated to the int32 range,
// 0 for NaN.
int32_t kwFloatToFixed(float v);
// The integer part of v through 16.16 fixed point (an arithmetic shift: -2.5 gives -3).
inline int32_t kwFixedIntegerPart(float v) { return kwFloatToFixed(v) >> 16; }

int core_Abs(int i);
float core_FAbs(float f);
int core_Min(int a, int b);
int core_Max(int a, int b);
float core_FloatMin(float a, float b);  // the smaller
float core_FloatMax(float a, float b);  // the larger
// Other names some callers use: core_FMax gives the SMALLER, core_FMin the LARGER.
inline float core_FMax(float a, float b) { return core_FloatMin(a, b); }
inline float core_FMin(float a, float b) { return core_FloatMax(a, b); }
// 1 for n <= 1, else the smallest power of two not below n (0 past 2^31).
unsigned core_NextPow2(unsigned n);
// 0 for n <= 1, else the smallest k with 2^k >= n.
unsigned core_Log2Ceil(unsigned n);

// Matrices are 16 floats, four rows of four; quaternions q0..q3, q3 the scalar.
// Row 0 x, row 1 y, row 2 z (first three elements), row 3's first three by x, y, z.
void core_MatScale(float* matrix, const float* vector);
// Angles in degrees (x, y, z).
void core_QuatFromEuler(float* quaternion, const float* angles);
// Writes the rotation part only; a zero quaternion gives the identity.
void core_MatFromQuat(float* matrix, const float* quaternion);
// Copies the first three elements of each row; fourth elements 0, 0, 0, 1.
void core_Mat4From3x3(float* out, const float* in);
void core_MatCopy(float* destination, const float* source);
// Rectangles (x0, y0, x1, y1); touching edges do not overlap.
bool core_RectOverlap(const float* a, const float* b);

// View record of the scene: four values, a flag, four corner points.
struct core_sViewRecord {
  int32_t values[4];
  uint8_t flag;
  int32_t corners[8];
};
void core_ViewCopy(core_sViewRecord* destination, const core_sViewRecord* source);
