// Textured drawing: texture times vertex colour. TYPE as for untextured
// drawing; IGCOLOR ignores the texture's colour, IGTALPHA its alpha (an
// opaque draw); BLEND 1-3 weigh the alpha by the blend image on stage 1.
void main() {
  vec4 d = Diffuse();
  vec4 t = texture(uTex0, vTex0);
#if IGCOLOR
  t.rgb = vec3(1.0);
#endif
#if IGTALPHA
  t.a = 1.0;
#endif
#if TYPE == 2
  t.rgb = vec3(1.0) - t.rgb;
#endif
  vec4 c = t * d;
#if TYPE == 1
  c.rgb = mix(vec3(1.0), c.rgb, c.a);
#elif TYPE == 3
  c.rgb = min(c.rgb * 4.0, vec3(1.0));
#endif
#if BLEND != 0
  c.a *= texture(uTex1, vTex1).a;
#endif
  Finish(c);
}
