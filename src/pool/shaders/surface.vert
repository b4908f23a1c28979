in vec3 position;
in vec3 normal;
uniform mat4 modelviewProjection;
out vec3 world;
out vec3 surfaceNormal;

void main()
{
    world = position;
    surfaceNormal = normal;
    gl_Position = modelviewProjection * vec4(position, 1.0);
}
