// Keeping the sound queue short but never dry, by the native window's rule (host/pacing.h,
// plan_audio), in the sound's worklet, which runs on the audio thread apart from the page and its
// module. The two are held to one table of cases (tests/cases/audio_queue.txt), which both of
// their tests run.

// What to put into the sound queue with a piece of sound: silence first when the queue has run
// low, so that with the sound it holds the target (the same room above and below it for the
// device taking its blocks and the pieces coming a little early or late), and the part of the
// sound that would make it longer than the limit left out. All counts in stereo frames.
export function planAudio(queued, incoming, { low, target, limit }) {
  let silence = 0;
  if (queued < low && queued + incoming < target) {
    silence = target - queued - incoming;
    queued += silence;
  }
  const room = Math.max(0, limit - queued);
  const skip = Math.min(incoming, Math.max(0, incoming - room));
  return { silence, skip };
}
