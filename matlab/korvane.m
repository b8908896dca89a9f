function varargout = korvane(varargin)
%KORVANE  Drive a Flex02-01D/C USB hardware correlator and read its results.
%
%   korvane
%   korvane(command)
%   korvane(command, binTime)
%   korvane(command, binTime, startText)
%   [G, trace, histogram, lag, scalar] = korvane(...)
%
%   korvane with no inputs and no outputs prints a short banner and does
%   nothing else. Any other call runs the command (if one is given) and then,
%   when outputs are asked for, reads the correlator once and returns the
%   current data. [G, trace, histogram, lag, scalar] = korvane reads out
%   without changing anything. Fewer outputs may be asked for: they are
%   always in this order.
%
%   korvane loads the device library Flex02-01DC.dll from the folder that
%   holds the compiled module (korvane.dll, korvane.mexw32, korvane.mex, ...)
%   at its first real call, and releases the correlator and the library when
%   MATLAB clears the module (clear korvane, clear all) or exits.
%
%   COMMANDS (the first input: one character, or its code: 'a' and 97 are
%   the same command; an input of more than one element, such as 'start',
%   is not a command and is passed over)
%
%     's' 'S'  single mode: initialise the correlator for one correlation
%              function of 1120 lags (32 lags per stage)
%     'd' 'D'  dual mode: two correlation functions of 624 lags (16 per stage)
%     'q' 'Q'  quad mode: four correlation functions of 288 lags (8 per stage)
%     'a'      stop, then start an autocorrelation, variant 1
%     'A'      stop, then start an autocorrelation, variant 0
%     'c'      stop, then start a cross-correlation of the two inputs, variant 1
%     'C'      stop, then start a cross-correlation, variant 0
%     'e' 'E'  stop the measurement; the data stay readable
%
%   A mode letter initialises the correlator in that mode, also when it is
%   the current mode and also while a measurement runs, and starts nothing.
%   Every other command first initialises the correlator in single mode when
%   no mode has been chosen yet. A start while a measurement runs restarts it
%   with the current bin time and the new start text. The variant is passed
%   to the device library: on the virtual correlator, variant 1 (lower case)
%   starts a new measurement, and variant 0 (upper case) continues a stopped
%   measurement of the same kind and bin time (otherwise it starts anew).
%
%   INPUTS
%
%     command    one character or character code, see COMMANDS.
%     binTime    the bin time of the photon counting histogram, in seconds:
%                a real scalar from 93.75e-9 to 819.19e-6, rounded to the
%                nearest 12.5 ns tick, so from 100 ns (8 ticks) to
%                819.1875 us (65535 ticks). It is kept until changed (1 us
%                when the module is loaded) and used by the next start, so
%                set it with the start command: korvane('a', 2e-6). [] or
%                any input that is not a scalar leaves it unchanged. A value
%                out of range is refused before the command runs.
%     startText  a character row handed to the device library at a start
%                ('a', 'A', 'c', 'C') and ignored otherwise. The hardware
%                does not need one; the virtual correlator reads its sample
%                and clock settings from it as key=value words, for example
%                'N=5 tauD=50e-6 clock=virtual step=0.5 seed=1'.
%
%   OUTPUTS (mode: single / dual / quad)
%
%     G          the normalised correlation, one column per correlation
%                function and one row per lag: 1120x1 / 624x2 / 288x4. It is
%                dimensionless: G(tau) = <n(t) n(t+tau)> / (<n(t)> <n(t+tau)>),
%                1 for uncorrelated light. A lag with no data yet is 0.
%                On the virtual correlator the columns are, for an
%                autocorrelation: single [1x1], dual [1x1 2x2],
%                quad [1x1 2x2 1x2 2x1]; for a cross-correlation: single
%                [1x2], dual [1x2 2x1], quad [1x2 2x1 1x1 2x2], where 1x2 is
%                <n1(t) n2(t+tau)>: input 2 delayed against input 1.
%     trace      the count rate of input 1 (column 1) and input 2 (column 2)
%                in counts per second, one row per trace window of 2^22 ticks
%                (52.4288 ms), oldest first: n x 2 with n <= 512, 0 x 2 before
%                there are data.
%     histogram  the photon counting histogram at the current bin time:
%                2048x2 in every mode; row j+1 holds the number of bins that
%                held j photons, column 1 for input 1, column 2 for input 2.
%     lag        the lag time of each row of G, in seconds: 1120x1 / 624x1 /
%                288x1. The first 64 / 32 / 16 lags are spaced 1.5625 ns
%                (from 1.5625 ns to 100 / 50 / 25 ns); then come stages of
%                32 / 16 / 8 lags whose spacing doubles from stage to stage,
%                up to 858.99 s / 6871.95 s / 429.50 s. It depends on the
%                mode only, not on the bin time or the data.
%     scalar     1x1, the value the device library reports with each readout.
%                The virtual correlator reports the elapsed measurement time
%                in seconds.
%
%   The second columns of trace and histogram are NaN while only input 1
%   carries data: before the first start, and after an autocorrelation start
%   ('a' or 'A') in single mode. Any start in dual or quad mode and any
%   cross-correlation start fill both columns; choosing another mode keeps
%   the columns as the last start left them.
%
%   MESSAGES (GNU Octave shows them prefixed with 'korvane: ')
%
%     Too many output values specified.
%         More than five outputs were asked for. Ask for at most five.
%     Too many input arguments specified.
%         More than three inputs were given. Pass command, binTime and
%         startText at most.
%     Could not load the Flex02-01D/C USB interface.
%         Flex02-01DC.dll is not in the folder of the compiled module, or it
%         does not load there (wrong file, 32/64-bit mismatch with MATLAB,
%         a library it needs is missing). Copy the vendor's Flex02-01DC.dll
%         beside the module, or the virtual correlator's for a run without
%         the hardware. The next call tries again.
%     Could not load all USB interface functions.
%         The Flex02-01DC.dll found lacks one of the five functions korvane
%         calls: it is not the correlator's library, or of another version.
%         Replace it; the next call tries again.
%     Invalid histogram bin time: valid range 100ns to 819.19us.
%         The second input is outside 93.75e-9 to 819.19e-6 seconds, or NaN.
%         Nothing was run; the previous bin time stays in force.
%     Could not initialize the correlator.
%         The device library refused to initialise: the correlator is not
%         connected or not powered, its driver is missing, or another
%         program uses it. Connect it and choose a mode again. No mode is
%         set afterwards.
%     The command was not recognized.
%         The first input is not one of the commands above. Nothing was
%         started or stopped (a first call still initialises single mode).
%     The correlator is not initialized.
%         Outputs were asked for before any command initialised the
%         correlator, or after an initialisation failed. Choose a mode or
%         start a measurement first.
%     Could not read the correlator state.
%         The device library failed the readout: the correlator was
%         unplugged, or (virtual correlator) the last start text was refused;
%         the reason is printed on the standard error stream. Start again
%         with a valid start text, or reconnect and choose a mode.
%
%     In 64-bit MATLAB, korvane.mexw64 runs the vendor's 32-bit library in
%     korvane_helper32.exe, which must lie beside it. When the helper is
%     missing, cannot start, crashes, ends or hangs, the message begins with
%     korvane_helper32.exe and says what happened; the next call starts a
%     new helper, with no mode set. The user guide lists these messages.
%
%   EXAMPLE
%
%     korvane('s');                         % single mode
%     korvane('a', 2e-6);                   % autocorrelation, 2 us bins
%     pause(10);
%     [G, countTrace, photonHistogram, lag] = korvane;  % read out while it runs
%     korvane('e');                         % stop
%     semilogx(lag, G); xlabel('lag time (s)'); ylabel('G(\tau)');
%
%   The functions korvane_measure, korvane_start, korvane_read, korvane_stop,
%   korvane_export and korvane_import beside this file build on korvane: a
%   whole measurement in segments with error bars, NaN at lags not reached,
%   the whole trace, and files FCS programs open. The examples folder holds
%   complete scripts: a live plot, switching modes, cross-correlation,
%   saving to files. korvane_correlate correlates recorded photon files on
%   the virtual correlator, and korvane_average pools results.
%
%   See also BUILD_KORVANE, KORVANE_MEASURE, KORVANE_START, KORVANE_EXPORT,
%   MEXEXT.

% This file holds the help; MATLAB and Octave run the compiled module
% instead whenever it lies beside it, so this body runs only without it.
folder = fileparts(mfilename('fullpath'));
compiled = ['korvane.' mexext];
error('korvane:notBuilt', ...
  ['The compiled module %s is not in %s.\n' ...
   'Copy the %s of this platform''s korvane distribution there, or build it ' ...
   'from the sources with build_korvane (this needs a C++ compiler set up ' ...
   'for mex).'], compiled, folder, compiled);
