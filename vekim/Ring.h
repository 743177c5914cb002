#pragma once

#include <memory>

class QSoundEffect;

// Plays the new-message sound, resource/main/new_message.wav under the
// application directory. Playback is asynchronous; a call while the sound is
// still playing starts it again from the beginning. Nothing is ever reported:
// without a sound output or without the file, playing does nothing.
class Ring {
public:
    Ring();
    virtual ~Ring();

    Ring(const Ring&) = delete;
    Ring& operator=(const Ring&) = delete;

    void play();

protected:
    // The player; null when no sound output was found at construction.
    QSoundEffect* player() const { return effect.get(); }

private:
    std::unique_ptr<QSoundEffect> effect;
};
