// Untextured drawing. TYPE: 0 the vertex colour, 1 multiply-alpha (white
// moved toward the colour by its alpha), 2 the complement, 3 colour x 4.
void main() {
  vec4 d = Diffuse();
  vec4 c = d;
#if TYPE == 1
  c.rgb = mix(vec3(1.0), d.rgb, d.a);
#elif TYPE == 2
  c.rgb = vec3(1.0) - d.rgb;
#elif TYPE == 3
  c.rgb = min(d.rgb * 4.0, vec3(1.0));
#endif
  Finish(c);
}
