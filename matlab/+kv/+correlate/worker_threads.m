function threads = worker_threads(workers, cores)
%WORKER_THREADS  The threads of the virtual correlator that each of workers
%   worker processes correlates a file on when they share cores processor
%   cores: the cores shared out among them, at least 1 and at most the
%   device's default of 4 (what a file correlated in this process runs on).
%   So workers that fill the cores run one thread each rather than four
%   that take turns on a core.
threads = max(1, min(4, floor(cores / workers)));
