#version 440

// One texture read times the vertices' tint, nothing else per pixel: on a software rasteriser any more
// arithmetic here leaves its fast path for textured quads and costs more than the picture itself. The quad
// covers only the picture, and what lies beyond the picture in its texture repeats its edge.
layout(location = 0) in vec2 coord;
layout(location = 1) in vec4 tint;
layout(location = 0) out vec4 fragColor;

layout(binding = 1) uniform sampler2D picture;

void main()
{
    fragColor = texture(picture, coord) * tint;
}
