// Image filters on the device: the filter shaders made with the device,
// and the self-test at graphics start that decides whether filtering may
// use them (a driver whose shaders compile but compute wrong colours must
// not be trusted with a program's pictures).
#pragma once

// Device open (with the built-in shaders in use) and close.
void CreateFilterShaders();
void ReleaseFilterShaders();
// Graphics start: filters an 8 x 8 drawable image with the inverting filter
// in place, reads it back and keeps whether every value came out right.
// The software renderer and a device without shaders get "unusable". Logged.
void RunFilterSelfTest();
// The self-test's verdict: 1 when filters may use the device's shaders.
int FilterShadersUsable();
// Applies the inverting filter to a drawable image in place. 0 / -1.
int ApplyInvertFilter(int handle);

// Test hook: the shader made in the inverting filter's place at the next
// device open (null: the inverting filter itself).
void SetInvertFilterShaderForTest(const char* name);
