// The bell: a short beep for each bell the calculator rings, unless the
// page's button has it off (remembered for the next visit).

const BEEP_SECONDS = 0.15;

// Local storage may be refused (a private window, a file: page): the bell is then on at start.
const remembered = (name) => { try { return localStorage.getItem(name); } catch { return null; } };
const remember = (name, value) => { try { localStorage.setItem(name, value); } catch { /* kept for this visit */ } };

export function bell(muteButton) {
  let audio = null;
  let muted = remembered('gyrator.muted') === '1';
  let bellsSeen = 0;
  let beeps = 0;
  let beepEnds = 0;  // when the last beep scheduled ends, in the audio clock

  function showMute() {
    muteButton.textContent = muted ? 'Bell off' : 'Bell on';
    muteButton.setAttribute('aria-pressed', muted ? 'true' : 'false');
  }
  muteButton.addEventListener('click', () => {
    muted = !muted;
    remember('gyrator.muted', muted ? '1' : '0');
    showMute();
  });
  showMute();

  // A short square-wave beep near the PC speaker's tone. Beeps follow one
  // another, never sounding together (that would only be louder), and one
  // waiting behind the one that sounds is enough: a paste that rings for
  // every refused group gives a beep or two, not a burst.
  function beep() {
    if (muted) return;
    if (!audio) {
      const Context = window.AudioContext || window.webkitAudioContext;
      if (!Context) return;
      audio = new Context();
    }
    const start = Math.max(audio.currentTime, beepEnds);
    if (start > audio.currentTime + BEEP_SECONDS) return;
    beepEnds = start + BEEP_SECONDS + 0.01;
    const tone = audio.createOscillator();
    const volume = audio.createGain();
    tone.type = 'square';
    tone.frequency.value = 800;
    volume.gain.setValueAtTime(0.08, start);
    volume.gain.setValueAtTime(0, start + BEEP_SECONDS);
    tone.connect(volume).connect(audio.destination);
    tone.start(start);
    tone.stop(beepEnds);
    ++beeps;
  }

  // The calculator's count of bells so far: a beep where it went up.
  function ring(bells) {
    if (bells > bellsSeen) beep();
    bellsSeen = bells;
  }

  return { ring, bells: () => bellsSeen, beeps: () => beeps, muted: () => muted };
}
