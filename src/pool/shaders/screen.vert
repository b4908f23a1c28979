// One triangle over the whole picture, at the far plane.
out vec2 ndc;

void main()
{
    ndc = vec2(float((gl_VertexID & 1) * 4 - 1), float((gl_VertexID >> 1) * 4 - 1));
    gl_Position = vec4(ndc, 1.0, 1.0);
}
