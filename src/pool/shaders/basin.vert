// The floor, the walls and the deck, given in pool sides (x, z) and as
// floor (y = 0) or deck (y = 1), so that their shape comes from the
// constants here alone.
in vec3 corner;
uniform mat4 modelviewProjection;
out vec3 world;

void main()
{
    world = vec3(corner.x * PoolSide, corner.y > 0.5 ? DeckHeight : -PoolDepth, corner.z * PoolSide);
    gl_Position = modelviewProjection * vec4(world, 1.0);
}
