/*
 * Routes each call by isVideo to the video or the PNG code; for PNG kinds canWrite is true at once
 * and leaves error untouched.
 */
#include "make_output.h"

#include "png_output.h"
#include "video_output.h"

bool canWrite(const OutputSettings& settings, std::string& error)
{
    return !isVideo(settings.kind) || canWriteVideo(settings, error);
}

MemoryNeed outputNeed(const OutputSettings& settings)
{
    return isVideo(settings.kind) ? videoOutputNeed(settings) : pngOutputNeed(settings);
}

std::unique_ptr<FrameOutput> makeOutput(const OutputSettings& settings)
{
    return isVideo(settings.kind) ? makeVideoOutput(settings) : makePngOutput(settings);
}
