// The sky behind everything, by the direction each pixel looks in.
in vec2 ndc;
uniform mat3 eyeToWorld;  // the view's rotation, undone
uniform vec2 halfSize;    // the view's half-width and half-height at distance 1
out vec4 colour;

void main() { colour = picture(sky(eyeToWorld * vec3(ndc * halfSize, -1.0))); }
