// The pool's shape and the water's optics, shared by every stage of every
// pool program. World units; the water's surface rests at y = 0.

// The grid's side, (GridSize - 1) * GridSpacing: the pool's walls stand on
// the surface's rim at x = 0, x = PoolSide, z = 0 and z = PoolSide.
const float PoolSide = 7.45;
// The floor's depth below the surface at rest: deep enough that the
// ripples' curvature focuses the light into lines on it.
const float PoolDepth = 0.5;
// The deck around the pool stands this far above the water at rest.
const float DeckHeight = 0.12;
// Twenty tiles to a side, so that the walls meet whole tiles.
const float TileSide = PoolSide / 20.0;
// Water's index of refraction; air's is 1.
const float WaterIndex = 1.33;

// The normal on the side of the surface that faces the sky. The step's
// normals face down (they are the cross product of the x and z slopes in
// that order) and the surface at rest has them up; a zero normal, which the
// step leaves where a slope cannot be divided, is taken as level.
vec3 upwardNormal(vec3 normal)
{
    float len = length(normal);
    if (len < 1e-6) {
        return vec3(0.0, 1.0, 0.0);
    }
    vec3 n = normal / len;
    return n.y < 0.0 ? -n : n;
}

// Where a ray from inside the water, at origin going along direction, meets
// the floor or a wall first: the distance along the ray. A ray that rises
// meets the walls only; one that meets nothing ends a pool's width away.
float poolDistance(vec3 origin, vec3 direction)
{
    float t = 4.0 * PoolSide;
    if (direction.y < 0.0) {
        t = min(t, (-PoolDepth - origin.y) / direction.y);
    }
    if (direction.x < 0.0) {
        t = min(t, -origin.x / direction.x);
    } else if (direction.x > 0.0) {
        t = min(t, (PoolSide - origin.x) / direction.x);
    }
    if (direction.z < 0.0) {
        t = min(t, -origin.z / direction.z);
    } else if (direction.z > 0.0) {
        t = min(t, (PoolSide - origin.z) / direction.z);
    }
    return max(t, 0.0);
}
