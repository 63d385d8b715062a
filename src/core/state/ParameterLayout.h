#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** Every parameter of the effect, in the order the host lists them: the fixed parameters,
    then the seven per-step families interleaved step by step. */
namespace parameterlayout
{
juce::AudioProcessorValueTreeState::ParameterLayout create();
}
