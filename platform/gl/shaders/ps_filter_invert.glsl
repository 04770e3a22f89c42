// The inverting filter: every colour channel becomes its complement; alpha
// is kept.
void main() {
  vec4 t = texture(uTex0, vTex0);
  Finish(vec4(vec3(1.0) - t.rgb, t.a));
}
