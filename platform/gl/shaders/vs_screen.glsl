// Screen-space vertices: x, y in pixels of the render target with pixel
// centres on whole numbers, z in 0..1. GL puts centres on halves, so every
// position moves by half a pixel; the extra 1/256 pull toward the top left
// makes an edge running exactly through a centre take the pixel on its top
// and left sides only (the fill rule the draw code counts on).
layout(location = 0) in vec4 aPos;
layout(location = 1) in vec4 aDiffuse;
layout(location = 2) in vec4 aSpecular;
layout(location = 3) in vec2 aTex0;
layout(location = 4) in vec2 aTex1;
uniform vec2 uTargetSize;
out vec4 vColor;
flat out vec4 vFlatColor;
out vec4 vSpecular;
out vec2 vTex0;
out vec2 vTex1;
void main() {
  vec2 q = aPos.xy + vec2(0.5);
  vec2 p = q - vec2(1.0 / 256.0);
  // The pull must not take a vertex on the target's top or left edge out of
  // it: no pixel centre lies between, and a vertex outside sends the whole
  // draw through the driver's clipper (Mesa then gives up its rectangle
  // fast path for every sprite of the batch).
  p = mix(p, vec2(0.0), step(vec2(0.0), q) * (vec2(1.0) - step(vec2(0.0), p)));
  gl_Position = vec4(p / uTargetSize * 2.0 - 1.0, clamp(aPos.z, 0.0, 1.0) * 2.0 - 1.0, 1.0);
  vColor = aDiffuse;
  vFlatColor = aDiffuse;
  vSpecular = aSpecular;
  vTex0 = aTex0;
  vTex1 = aTex1;
}
