function r = korvane_measure(duration, varargin)
%KORVANE_MEASURE  One whole measurement, averaged over segments, as a result struct.
%
%   r = korvane_measure(duration)
%   r = korvane_measure(duration, Name, Value, ...)
%
%   Sets the correlator up, measures for duration seconds split into equal
%   segments (each a new start of the correlator), stops, and returns the
%   result struct r that every korvane_* function takes. Every input is
%   checked before anything is sent to the correlator: a refused call
%   changes nothing.
%
%   OPTIONS (names in any case)
%
%     'Mode'      'single' (default, 1 column of 1120 lags), 'dual' (2 x 624)
%                 or 'quad' (4 x 288).
%     'Kind'      'auto' (default) or 'cross' (see r.columns for the
%                 correlations each mode and kind gives).
%     'BinTime'   the photon counting histogram's bin time in seconds, 100e-9
%                 to 819.1875e-6, rounded to the 12.5 ns tick (default 1e-6).
%     'Settings'  the start text handed to the device library; the virtual
%                 correlator reads its sample and clock from it, such as
%                 'N=5 tauD=50e-6 clock=virtual step=0.5 seed=1'. The
%                 hardware needs none (default '').
%     'Segments'  the number of equal runs the duration is split into, 1 to
%                 10000, for Gsem, for the errors of korvane_fit (the
%                 spread over the runs) and for rejection. G is normalised
%                 over the whole measurement, not per run, so short runs do
%                 not bias it; a run's length decides how far its lags
%                 reach. The default keeps each run at least 250 times the
%                 largest tauD or darkTime in Settings (1 ms when Settings
%                 names neither) and at least 0.5 s, from 1 to 50 runs:
%                 min(50, floor(duration / max(0.5, 250 x that))), so
%                 20 runs for 10 s. A sample slower than 2 ms, on the
%                 hardware, needs Segments given: duration / (250 tauD).
%                 On the virtual clock, runs shorter than its step (each
%                 readout adds a whole step) are refused (korvane:badSegments).
%     'Progress'  true to print a line with the elapsed time and count rates
%                 about once a second; default true in the MATLAB desktop
%                 and Octave's GUI, false in a batch run.
%     'Reject'    true to leave segments with a burst or a departing count
%                 rate out of G, Gsem, the histogram and the count rates
%                 (default false). The criterion: per channel, over the
%                 trace windows of all segments, the median m and a robust
%                 sd (1.4826 x the median absolute deviation, at least the
%                 shot noise of one 52.4288 ms window); a segment with a
%                 window above both m + 6 sd and m + 2.5 d99 holds a burst,
%                 d99 being how far the windows' 99th percentile lies above
%                 m (the windows of a sample of few molecules have a long
%                 tail, a molecule staying long in the focus, which 6 sd
%                 alone takes for bursts; for many molecules d99 is 2.3 sd;
%                 bursts in more than 1 % of the windows, which would make
%                 d99 their own height, are told by a d99 above 2.2 times
%                 the tail the 75th and 90th percentiles imply, which then
%                 stands for it). The time after a segment's last complete
%                 window is looked at too, from the histogram's photons,
%                 against the same bound widened for its shorter time.
%                 On the virtual correlator a clean sample loses at most
%                 about 1 % of its segments at any N. A segment whose mean
%                 rate lies more than 6 robust deviations (over the
%                 segments, at least sd / sqrt(windows per segment)) from
%                 the segments' median has departed. r.valid says which
%                 segments were kept; a warning names the others and why.
%     'Restart'   true to stop a measurement of korvane_start that is
%                 running and measure anyway (its result goes to the
%                 variable korvane_partial, and the warning korvane:restart
%                 says so); without it (default false) that is refused with
%                 korvane:alreadyRunning.
%
%   SEEDS  A 'seed=S' in Settings gives segment k the seed S + k - 1
%   (modulo 2^64): the first segment repeats a plain korvane(...) run with
%   the same text, the others are independent draws, and the same call
%   gives the same result to the bit. r.segments(k).settings holds each
%   segment's text. Without a seed the virtual correlator seeds each start
%   from the clock.
%
%   THE RESULT r
%
%     tau        L x 1 lag times (s)
%     G          L x C normalised correlation (1 for uncorrelated light) of
%                the valid segments together: each segment's G times its
%                mean count rates, summed over them weighted by their
%                times, over the product of the whole measurement's mean
%                rates (a mean of the segments' own G, each normalised by
%                its own rates, would be low at long lags, the more so the
%                shorter the segments); NaN at lags the measurement has
%                not reached: a lag tau whose channel is delta wide (the step
%                from the lag before) sums floor(elapsed/delta) - tau/delta
%                pairs of bins, and holds data once there are two (with one
%                pair the normalisation gives exactly 1 whatever was
%                measured), so once a segment's elapsed time is at least
%                tau + 2 delta.
%     Gsem       L x C standard error of G over the valid segments, by the
%                jackknife (for segments of equal rates the standard error
%                of their mean; NaN with fewer than two)
%     columns    1 x C labels, 'ch1xch1', 'ch2xch2', 'ch1xch2', 'ch2xch1':
%                chAxchB is <nA(t) nB(t+tau)>, channel B delayed
%     trace      .time (n x 1, s since the start, the end of each 52.4288 ms
%                window, every window of every segment) and .rate (n x 2,
%                counts/s; NaN for a channel without data)
%     histogram  .counts (2048 x 2, row j+1: bins that held j photons, the
%                valid segments' sum) and .binTime (s)
%     countRate  1 x 2 mean counts/s per channel of the valid segments
%     elapsed    measurement time of all segments (s)
%     mode, kind, binTime, settings, started ('yyyy-mm-dd HH:MM:SS'),
%     module     korvane's version and the library file it loads
%     segments   1 x S: G, countRate, elapsed, trace, histogram, settings
%     valid      1 x S logical, the segments kept
%     partial    true when the measurement was interrupted
%     behindRealTime  how far the measurement time fell behind the wall
%                clock, summed over the segments (s): 0 while the device
%                keeps up, and with clock=virtual
%
%   CTRL-C  An interrupted measurement (Ctrl-C, or an error during it) stops
%   the correlator and leaves the segments measured so far as a partial
%   result (r.partial true) in the variable korvane_partial of the base
%   workspace. Its G holds the complete segments, every segment whose whole
%   span was measured among them, however close to its end the interrupt
%   fell; a segment cut short is in r.segments, and counts in G only when
%   no segment was complete.
%
%   REAL TIME  When the measurement time falls behind the wall clock (the
%   virtual correlator at a count rate the machine cannot keep up with),
%   the warning korvane:behindRealTime says so once, the progress line
%   shows by how much, and r.behindRealTime holds it. The duration is
%   measurement time, so such a measurement takes longer.
%
%   A histogram whose last entry is not empty (bins of 2047 photons or more
%   count there) gives the warning korvane:histogramFull with a bin time
%   that avoids it.
%
%   A Settings text that the virtual correlator refuses (an unknown key, a
%   value out of range, a photon file it cannot replay) ends the call with
%   the error korvane:startRefused, which gives the virtual correlator's
%   reason; nothing was measured, so there is no partial result (a
%   refusal at a later segment keeps the segments before it in
%   korvane_partial). The reason comes from the file of this process's own
%   that the virtual correlator writes for windows that do not show its
%   error stream (its README.txt says where), or from the file that the
%   environment variable VIRTUAL_CORRELATOR_MESSAGE_FILE names. A replayed
%   photon file that ends early (cut short or damaged while it is
%   replayed) gives the warning korvane:replayEnded with the reason, and
%   the measurement ends there: the result holds what was replayed.
%
%   RECORDED FILES  With 'source=file' in Settings (the virtual correlator
%   replaying a photon file) segment k is the k-th of the equal consecutive
%   parts of the duration from the file's time start= (0 when Settings has
%   none): korvane_measure adds start= and duration= to each segment's text
%   (leave duration= out of Settings), and the virtual correlator begins and
%   ends each part itself, also with 'pace=fast'. A file that ends before
%   the duration gives the warning korvane:fileEnded and the result holds
%   what was replayed; a file replaced by another between two segments
%   gives korvane:fileChanged, the segments before it kept in
%   korvane_partial. A segment without photons has no G: it is left out
%   (r.valid false) with the warning korvane:segmentsEmpty. With
%   'pace=fast' for a simulated sample each segment
%   lasts its share of the duration in measurement time. To correlate whole
%   files, use korvane_correlate.
%
%   The trace is read from the correlator every 0.25 s of wall time, well
%   within the 512 windows (26.8 s) the correlator keeps, and each segment
%   is stopped when its time is up. The measurement time is the library's
%   scalar output; with 'clock=virtual' in Settings the readouts follow one
%   another without waiting.
%
%   EXAMPLE
%
%     r = korvane_measure(30, 'Mode', 'dual', 'Kind', 'cross', 'Segments', 6);
%     semilogx(r.tau, r.G - 1); legend(r.columns);
%     korvane_export(r, 'sample1.csv');
%
%   See also KORVANE_START, KORVANE_READ, KORVANE_STOP, KORVANE_EXPORT,
%   KORVANE_IMPORT, KORVANE.
if nargin < 1 || ~isnumeric(duration) || ~isscalar(duration) || ~isreal(duration) || ...
    ~isfinite(duration) || duration <= 0 || duration > 1e6
  error('korvane:badDuration', ...
    'korvane_measure: the first input is the measurement time in seconds, a number from above 0 to 1e6, as in korvane_measure(10).');
end
opts = kv.measure.options('korvane_measure', varargin, ...
  {'Mode', 'Kind', 'BinTime', 'Settings', 'Segments', 'Progress', 'Reject', 'Restart'});
if isempty(opts.segments)
  opts.segments = kv.measure.default_segments(duration, opts.settings);
end
duration = double(duration);
kv.device.claim('korvane_measure', opts.restart);
parts = kv.measure.file_parts('korvane_measure', opts.settings, duration, opts.segments);
% On the virtual clock every readout adds a whole step: a segment shorter
% than the step would run for the step.
if isempty(parts) && strcmpi(kv.device.start_text(opts.settings, 'clock'), 'virtual')
  step = str2double(kv.device.start_text(opts.settings, 'step'));
  if ~(step > 0)
    step = 0.1;   % the virtual correlator's default
  end
  if duration / opts.segments < step * (1 - 1e-9)
    error('korvane:badSegments', ...
      ['korvane_measure: %d segments of %g s would last %g s each, less than the virtual clock''s step ' ...
       'of %g s, so each would run %g s (%g s in all): ask for at most %d segments, or a smaller step.'], ...
      opts.segments, duration, duration / opts.segments, step, step, step * opts.segments, ...
      max(1, floor(duration / step + 1e-9)));
  end
end

s = kv.measure.Session('korvane_measure', opts);
s.plan(duration, opts.segments, parts);
s.reject = opts.reject;
cleanup = onCleanup(@() measure_interrupted()); %#ok<NASGU> runs on Ctrl-C and errors too
try
  s.measure_segments();
catch failure
  if strcmp(failure.identifier, 'korvane:startRefused')
    measure_refused(s);
  end
  rethrow(failure);
end
r = s.result();
s.release();
kv.measure.check_histogram(r);


function measure_refused(s)
% A start the virtual correlator refused started nothing: there is nothing
% to stop. Before any segment was measured, the refusal is all there is to
% say; later, the clean-up keeps the complete segments.
if isempty(s.segments)
  s.release();
  return;
end
s.running = false;
s.latest = [];
s.refused = true;


function measure_interrupted()
% The clean-up of korvane_measure: after a normal end the session is gone;
% otherwise stop the correlator and keep what was measured.
s = kv.measure.session('get');
if isempty(s) || ~strcmp(s.caller, 'korvane_measure')
  return;
end
s.release();
try
  current = s.halt();
  [r, complete] = s.result_with(current, true);
  assignin('base', 'korvane_partial', r);
  if s.refused
    what = sprintf('the start of segment %d was refused', numel(s.segments) + 1);
  elseif ~isempty(s.ended)
    what = 'the measurement ended outside this layer';
  else
    what = 'interrupted';
  end
  fprintf(['korvane_measure: %s after %.1f s, %d of %d segments complete; the correlator is ' ...
    'stopped and the partial result is in the variable korvane_partial.\n'], what, r.elapsed, ...
    complete, s.planned);
catch
  fprintf('korvane_measure: interrupted; the partial result could not be kept: %s\n', lasterr());
end
