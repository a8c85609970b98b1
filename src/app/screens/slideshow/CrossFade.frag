#version 440

// The outgoing picture over black, the incoming one over it at the fade's opacity: what two blended layers
// gave, in one pass and without reading the frame back.
layout(location = 0) in vec2 currentCoord;
layout(location = 1) in vec2 incomingCoord;
layout(location = 0) out vec4 fragColor;

layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    mat4 currentMap;
    mat4 incomingMap;
    vec4 currentFit;
    vec4 incomingFit;
    float currentWeight;
    float incomingWeight;
    float qt_Opacity;
};
layout(binding = 1) uniform sampler2D currentPicture;
layout(binding = 2) uniform sampler2D incomingPicture;

// A picture fills the top left of its texture by `fit.xy`; clamping half a texel inside keeps the filter from
// reading what lies beyond it.
vec4 sampleInside(sampler2D picture, vec2 coord, vec4 fit)
{
    return texture(picture, clamp(coord, fit.zw, vec2(1.0) - fit.zw) * fit.xy);
}

void main()
{
    // Outside its picture (a viewer pan past the edge) a layer is transparent; a layer of weight 0 is not
    // sampled at all, which outside fades saves one of the two reads.
    vec2 currentInside = step(vec2(0.0), currentCoord) * step(currentCoord, vec2(1.0));
    vec2 incomingInside = step(vec2(0.0), incomingCoord) * step(incomingCoord, vec2(1.0));
    vec4 current = vec4(0.0);
    if (currentWeight > 0.0)
        current = sampleInside(currentPicture, currentCoord, currentFit) * (currentWeight * currentInside.x * currentInside.y);
    vec4 incoming = vec4(0.0);
    if (incomingWeight > 0.0)
        incoming = sampleInside(incomingPicture, incomingCoord, incomingFit) * (incomingWeight * incomingInside.x * incomingInside.y);
    fragColor = vec4(incoming.rgb + (1.0 - incoming.a) * current.rgb, 1.0) * qt_Opacity;
}
