// Textured drawing: texture times vertex colour. TYPE as for untextured
// drawing; IGCOLOR ignores the texture's colour, IGTALPHA its alpha (an
// opaque draw). BLEND 1 and 2 weigh each pixel by the blend image on stage
// 1: 1 through the alpha, 2 (the multiply mode, which ignores alpha) through
// the colour.
#if BLEND != 0
// The blend image's byte under this pixel, read unfiltered (the second
// coordinates are in texels), through the threshold ramp of border and
// range that ride in the second vertex colour: the same integer steps as
// the software renderer's table, and like it a weight of w / 256.
float BlendWeight() {
  int b = int(texelFetch(uTex1, ivec2(floor(vTex1)), 0).r * 255.0 + 0.5);
  int border = int(vSpecular.r * 255.0 + 0.5);
  int r = int(vSpecular.g * 255.0 + 0.5) + 1;
  int off = 256 - border * (65536 / r + 256) / 256;
  return float(clamp(b * 256 / r + off, 0, 255)) / 256.0;
}
#endif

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
#if BLEND == 1
  c.a *= BlendWeight();
#elif BLEND == 2
  c.rgb *= BlendWeight();
#endif
#if TYPE == 1
  c.rgb = mix(vec3(1.0), c.rgb, c.a);
#elif TYPE == 3
  c.rgb = min(c.rgb * 4.0, vec3(1.0));
#endif
  Finish(c);
}
