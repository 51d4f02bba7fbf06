;;; common.el --- What the eglot scripts share: eglot started on vosk-korvo lsp  -*- lexical-binding: t -*-
;; Debian's elpa-eglot (and the newer project and xref it needs) are packages of the system.
;; -Q leaves out the site start-up that names their folder.
(require 'package)
(add-to-list 'package-directory-list "/usr/share/emacs/site-lisp/elpa")
(package-initialize)
(require 'eglot)
(require 'flymake)
(require 'xref)

(defun vosk-say (format-string &rest args)
  (princ (concat (apply #'format format-string args) "\n")))

(defun vosk-wait (predicate what)
  "Let the server's messages in until PREDICATE holds, for 15 seconds at most."
  (let ((deadline (+ (float-time) 15)))
    (while (and (not (funcall predicate)) (< (float-time) deadline))
      (accept-process-output nil 0.05))
    (unless (funcall predicate) (error "Timed out: %s" what))))

(defun vosk-start (mode)
  "Open $VOSK_LISTING in MODE, as Latin-1, with eglot on $VOSK_KORVO lsp, until diagnostics come."
  (let* ((listing (getenv "VOSK_LISTING"))
         (directory (file-name-directory listing)))
    (setq project-find-functions (list (lambda (_) (cons 'transient directory))))
    (setq eglot-server-programs
          `((,mode . ("env" "NODE_OPTIONS=--max-semi-space-size=1" "node" ,(getenv "VOSK_KORVO") "lsp" "--stdio"))))
    (setq eglot-send-changes-idle-time 0.1)
    ;; A listing is one character a byte: read as Latin-1.
    (let ((coding-system-for-read 'latin-1))
      (find-file listing))
    (funcall mode)
    ;; As M-x eglot starts it (eglot-ensure waits for a command loop, which batch has not).
    (apply #'eglot (eglot--guess-contact))
    (vosk-wait (lambda () (eglot-current-server)) "the server")
    (flymake-mode 1)
    (vosk-wait (lambda () (flymake-diagnostics)) "diagnostics")))

(defun vosk-say-definition-and-references ()
  "Go to the definition of what is at point and say its line; then say each reference of it."
  (let ((identifier (xref-backend-identifier-at-point (xref-find-backend))))
    (xref-find-definitions identifier)
    (vosk-say "definition %d %s" (line-number-at-pos)
              (buffer-substring-no-properties (line-beginning-position) (line-end-position)))
    (dolist (ref (xref-backend-references (xref-find-backend)
                                          (xref-backend-identifier-at-point (xref-find-backend))))
      (let ((location (xref-item-location ref)))
        (vosk-say "reference %d:%d" (xref-location-line location)
                  (1+ (save-excursion (goto-char (xref-location-marker location)) (current-column))))))))
