// The texture stages: each stage combines two arguments with an operation,
// colour and alpha separately, stage 0 first. Codes are the device's
// texture-op and texture-argument numbers.
#ifdef FIXED_STATE
const ivec3 uColorStage[2] = ivec3[2](ivec3(FIXED_COLOR0), ivec3(FIXED_COLOR1));
const ivec3 uAlphaStage[2] = ivec3[2](ivec3(FIXED_ALPHA0), ivec3(FIXED_ALPHA1));
const int uStageTexture[2] = int[2](FIXED_TEX0, FIXED_TEX1);
#else
uniform ivec3 uColorStage[2];   // op, arg1, arg2
uniform ivec3 uAlphaStage[2];
uniform int uStageTexture[2];   // a texture is bound to the stage
#endif

vec4 StageArg(int arg, vec4 current, vec4 tex) {
  int base = arg & 15;
  vec4 v = current;
  if (base == 0) v = Diffuse();
  else if (base == 2) v = tex;
  else if (base == 3) v = uTFactor;
  else if (base == 4) v = vSpecular;
  if ((arg & 0x20) != 0) v = vec4(v.a);
  if ((arg & 0x10) != 0) v = vec4(1.0) - v;
  return v;
}

vec4 StageOp(int op, vec4 a1, vec4 a2, vec4 current, vec4 tex) {
  switch (op) {
    case 2: return a1;
    case 3: return a2;
    case 4: return a1 * a2;
    case 5: return min(a1 * a2 * 2.0, vec4(1.0));
    case 6: return min(a1 * a2 * 4.0, vec4(1.0));
    case 7: return min(a1 + a2, vec4(1.0));
    case 12: return mix(a2, a1, Diffuse().a);
    case 13: return mix(a2, a1, tex.a);
    case 14: return mix(a2, a1, uTFactor.a);
    case 16: return mix(a2, a1, current.a);
    default: return current;
  }
}

void main() {
  vec4 current = Diffuse();
  for (int s = 0; s < 2; ++s) {
    if (uColorStage[s].x == 1) break;
    vec4 tex = vec4(1.0);
    if (uStageTexture[s] != 0) tex = s == 0 ? texture(uTex0, vTex0) : texture(uTex1, vTex1);
    vec4 c = StageOp(uColorStage[s].x, StageArg(uColorStage[s].y, current, tex),
                     StageArg(uColorStage[s].z, current, tex), current, tex);
    vec4 a = StageOp(uAlphaStage[s].x, StageArg(uAlphaStage[s].y, current, tex),
                     StageArg(uAlphaStage[s].z, current, tex), current, tex);
    current = vec4(c.rgb, uAlphaStage[s].x == 1 ? current.a : a.a);
  }
  Finish(current);
}
