// Masked drawing: the texture times the vertex colour, its alpha cut by the
// mask on stage 1.
void main() {
  vec4 c = texture(uTex0, vTex0) * Diffuse();
  c.a *= texture(uTex1, vTex1).a;
  Finish(c);
}
