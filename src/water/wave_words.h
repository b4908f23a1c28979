#pragma once

// Private to wave.cpp, which includes it inside its own anonymous namespace
// after defining STAGE, TIDEWELL_X86 and TIDEWELL_WASM_SIMD and including
// the instruction sets' headers. It defines TIDEWELL_WORDS: 1 where the
// layer below exists, 0 where the record moves stay plain loops.
//
// Four words in one 128-bit register, where the target has SIMD of that
// width, for the record moves in loadRow and storeRow: four records at a
// time, with a 4 x 4 transpose between records and rows. Left to the
// vectoriser, those loops, whose words lie a record (44 bytes) apart, run
// one record at a time: in WebAssembly that made the whole step some 15%
// slower.
#if TIDEWELL_X86
#define TIDEWELL_WORDS 1
using Words = __m128;
STAGE Words zeroWords() { return _mm_castsi128_ps(_mm_setzero_si128()); }
STAGE Words wordsOf(float a, float b, float c, float d) { return _mm_setr_ps(a, b, c, d); }
STAGE Words loadWords(const float* f) { return _mm_loadu_ps(f); }
STAGE void storeWords(float* f, Words w) { _mm_storeu_ps(f, w); }
STAGE Words orWords(Words a, Words b)
{
    return _mm_castsi128_ps(_mm_or_si128(_mm_castps_si128(a), _mm_castps_si128(b)));
}
STAGE void transposeWords(Words& a, Words& b, Words& c, Words& d) { _MM_TRANSPOSE4_PS(a, b, c, d); }
// wide[0 .. 3] = the four floats in double.
STAGE void storeWidened(double* wide, Words w)
{
    _mm_storeu_pd(wide, _mm_cvtps_pd(w));
    _mm_storeu_pd(wide + 2, _mm_cvtps_pd(_mm_movehl_ps(w, w)));
}
// Whether the low byte of any of the four words is set.
STAGE bool anyLowByte(Words w)
{
    const __m128i low = _mm_and_si128(_mm_castps_si128(w), _mm_set1_epi32(0xff));
    return _mm_movemask_epi8(_mm_cmpeq_epi8(low, _mm_setzero_si128())) != 0xffff;
}
#elif TIDEWELL_WASM_SIMD
#define TIDEWELL_WORDS 1
using Words = v128_t;
STAGE Words zeroWords() { return wasm_i32x4_splat(0); }
STAGE Words wordsOf(float a, float b, float c, float d) { return wasm_f32x4_make(a, b, c, d); }
STAGE Words loadWords(const float* f) { return wasm_v128_load(f); }
STAGE void storeWords(float* f, Words w) { wasm_v128_store(f, w); }
STAGE Words orWords(Words a, Words b) { return wasm_v128_or(a, b); }
STAGE void transposeWords(Words& a, Words& b, Words& c, Words& d)
{
    const Words ab0 = wasm_i32x4_shuffle(a, b, 0, 4, 1, 5), ab1 = wasm_i32x4_shuffle(a, b, 2, 6, 3, 7);
    const Words cd0 = wasm_i32x4_shuffle(c, d, 0, 4, 1, 5), cd1 = wasm_i32x4_shuffle(c, d, 2, 6, 3, 7);
    a = wasm_i64x2_shuffle(ab0, cd0, 0, 2);
    b = wasm_i64x2_shuffle(ab0, cd0, 1, 3);
    c = wasm_i64x2_shuffle(ab1, cd1, 0, 2);
    d = wasm_i64x2_shuffle(ab1, cd1, 1, 3);
}
STAGE void storeWidened(double* wide, Words w)
{
    wasm_v128_store(wide, wasm_f64x2_promote_low_f32x4(w));
    wasm_v128_store(wide + 2, wasm_f64x2_promote_low_f32x4(wasm_i64x2_shuffle(w, w, 1, 1)));
}
STAGE bool anyLowByte(Words w) { return wasm_v128_any_true(wasm_v128_and(w, wasm_i32x4_splat(0xff))); }
#else
#define TIDEWELL_WORDS 0
#endif
