#include "viewer/camera.h"

#include <cmath>

Camera camera;

namespace {

// 3.14159265359 / 180: a rounded pi, so 90 degrees maps to slightly more than
// pi / 2. Kept as it is because the view direction depends on its last digits.
constexpr double DegreesToRadians = 0.017453292519944444;

}  // namespace

void Camera::moveBy(Vector3 v) { position += v; }

void Camera::turnYaw(float degrees)
{
    yaw = static_cast<float>(static_cast<double>(yaw) + degrees);
    directionStale = true;
}

void Camera::turnPitch(float degrees)
{
    pitch = static_cast<float>(static_cast<double>(pitch) + degrees);
    directionStale = true;
}

void Camera::refreshIfStale()
{
    if (directionStale) {
        updateDirection();
    }
}

void Camera::moveForward(float d)
{
    refreshIfStale();
    const double n = -static_cast<double>(d);
    position += Vector3(static_cast<float>(n * direction.x), static_cast<float>(n * direction.y),
                        static_cast<float>(n * direction.z));
}

void Camera::strafe(float d)
{
    refreshIfStale();
    const double s = d;
    position += Vector3(static_cast<float>(-s * direction.z), 0.0f, static_cast<float>(s * direction.x));
}

void Camera::updateDirection()
{
    const double yawRadians = (static_cast<double>(yaw) + 90.0) * DegreesToRadians;
    const float a = static_cast<float>(std::cos(yawRadians));
    const float b = static_cast<float>(-std::sin(yawRadians));
    const double pitchRadians = static_cast<double>(pitch) * DegreesToRadians;
    const double cosPitch = std::cos(pitchRadians);
    direction.x = static_cast<float>(a * cosPitch);
    direction.y = static_cast<float>(std::sin(pitchRadians));
    direction.z = static_cast<float>(b * cosPitch);
}

Camera::ViewTransform Camera::viewTransform() const
{
    return {{{-pitch, 1.0f, 0.0f, 0.0f}, {-yaw, 0.0f, 1.0f, 0.0f}, {-roll, 0.0f, 0.0f, 1.0f}},
            {-position.x, -position.y, -position.z}};
}

void placeCamera()
{
    // From a new camera, so that a second start places it where the first did.
    camera = Camera();
    camera.moveBy({3.75f, 2.5f, 8.5f});
    camera.turnPitch(-20.0f);
}
