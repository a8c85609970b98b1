#version 440

// Both pictures' texture coordinates come from the item's own coordinates through each picture's Ken Burns
// matrix; the matrices are affine, so the corners give them exactly.
layout(location = 0) in vec4 qt_VertexPosition;
layout(location = 0) out vec2 currentCoord;
layout(location = 1) out vec2 incomingCoord;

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

void main()
{
    currentCoord = (currentMap * qt_VertexPosition).xy;
    incomingCoord = (incomingMap * qt_VertexPosition).xy;
    gl_Position = qt_Matrix * qt_VertexPosition;
}
