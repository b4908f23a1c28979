in vec2 levelHit;
in vec2 hit;
out vec4 light;

float crossArea(vec2 a, vec2 b) { return abs(a.x * b.y - a.y * b.x); }

void main()
{
    // The light through a patch of the surface is spread over the patch's
    // image on the floor: brighter where the waves shrink that image (they
    // focus the light), darker where they stretch it. Under level water the
    // image is levelHit's, so level water gives exactly CausticScale. Each
    // triangle is flat, so the derivatives are its own and exact; where the
    // waves fold the light, several triangles cover a texel and add up.
    float levelArea = crossArea(dFdx(levelHit), dFdy(levelHit));
    float area = crossArea(dFdx(hit), dFdy(hit));
    float gain = area > 0.0 ? levelArea / area : 4.0;
    light = vec4(vec3(min(gain * CausticScale, 1.0)), 1.0);
}
