// Shared by every fragment program: the inputs, the shading mode (flat
// takes the first vertex's colour) and the alpha test, which core GL
// leaves to the program.
in vec4 vColor;
flat in vec4 vFlatColor;
in vec4 vSpecular;
in vec2 vTex0;
in vec2 vTex1;
#ifdef FIXED_STATE
// A variant built for one state: the branches below fold away.
const int uFlat = FIXED_FLAT;
const int uAlphaTest = FIXED_ALPHA_TEST;
const int uAlphaFunc = FIXED_ALPHA_FUNC;
#else
uniform int uFlat;
uniform int uAlphaTest;
uniform int uAlphaFunc;
#endif
uniform float uAlphaRef;
uniform sampler2D uTex0;
uniform sampler2D uTex1;
uniform vec4 uTFactor;
out vec4 fragColor;

vec4 Diffuse() { return uFlat != 0 ? vFlatColor : vColor; }

bool AlphaPasses(float alpha) {
  float a = floor(alpha * 255.0 + 0.5);
  switch (uAlphaFunc) {
    case 1: return false;
    case 2: return a < uAlphaRef;
    case 3: return a == uAlphaRef;
    case 4: return a <= uAlphaRef;
    case 5: return a > uAlphaRef;
    case 6: return a != uAlphaRef;
    case 7: return a >= uAlphaRef;
    default: return true;
  }
}

// Fixed-point targets clamp what they store (and what they blend) on their
// own; only float and signed targets need the program's clamp. Leaving it
// out keeps a plain textured draw simple enough for Mesa's 8-bit span path.
void Finish(vec4 c) {
  if (uAlphaTest != 0 && !AlphaPasses(c.a)) discard;
#if defined(FIXED_STATE) && !FIXED_CLAMP
  fragColor = c;
#else
  fragColor = clamp(c, 0.0, 1.0);
#endif
}
