#version 440

// The picture's texture coordinates come from the item's own coordinates through its Ken Burns matrix; the
// matrix is affine, so the corners give it exactly. The scrims are linear in y and the quad has a row of
// vertices where each begins, so the vertices give them exactly too.
layout(location = 0) in vec4 qt_VertexPosition;
layout(location = 0) out vec2 coord;
layout(location = 1) out vec4 tint;

layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    mat4 map;
    // Top scrim: 1 / height, strength; bottom scrim: its top edge, 1 / height. Strength 0: none.
    vec4 shade;
    float bottomShade; // the bottom scrim's strength
    float weight;
    float qt_Opacity;
};

void main()
{
    coord = (map * qt_VertexPosition).xy;
    float y = qt_VertexPosition.y;
    float top = clamp(1.0 - y * shade.x, 0.0, 1.0) * shade.y;
    float bottom = clamp((y - shade.z) * shade.w, 0.0, 1.0) * bottomShade;
    float w = weight * qt_Opacity;
    float lit = (1.0 - top) * (1.0 - bottom) * w;
    // The scrims darken the colour only: the picture's share over what is under it stays its own.
    tint = vec4(lit, lit, lit, w);
    gl_Position = qt_Matrix * qt_VertexPosition;
}
