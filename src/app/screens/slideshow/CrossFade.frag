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
    float currentWeight;
    float incomingWeight;
    float qt_Opacity;
};
layout(binding = 1) uniform sampler2D currentPicture;
layout(binding = 2) uniform sampler2D incomingPicture;

void main()
{
    // Outside its picture (a viewer pan past the edge) a layer is transparent.
    vec2 currentInside = step(vec2(0.0), currentCoord) * step(currentCoord, vec2(1.0));
    vec2 incomingInside = step(vec2(0.0), incomingCoord) * step(incomingCoord, vec2(1.0));
    vec4 current = texture(currentPicture, currentCoord) * (currentWeight * currentInside.x * currentInside.y);
    vec4 incoming = texture(incomingPicture, incomingCoord) * (incomingWeight * incomingInside.x * incomingInside.y);
    fragColor = vec4(incoming.rgb + (1.0 - incoming.a) * current.rgb, 1.0) * qt_Opacity;
}
